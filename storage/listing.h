#pragma once

// The interface other tools include as "storage/listing.h"; it lives in basefs/.
#include "basefs/listing.h"
