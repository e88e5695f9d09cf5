#pragma once

// The interface other tools include as "storage/translit.h"; it lives in format/.
#include "format/translit.h"
