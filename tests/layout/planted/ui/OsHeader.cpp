#include <sys/stat.h>
#include "settings/SettingsRecord.h"
