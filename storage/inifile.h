#pragma once

// The interface other tools include as "storage/inifile.h"; it lives in format/.
#include "format/inifile.h"
