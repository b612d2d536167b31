#pragma once
#include "ui/CTabView.h"
