#include "processes/Sideways.h"
