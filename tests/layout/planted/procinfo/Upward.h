#pragma once
#include "mainwnd/CKestrinDlg.h"
#include "platform/SysPaths.h"
