#pragma once

// The interface other tools include as "storage/linelist.h"; it lives in format/.
#include "format/linelist.h"
