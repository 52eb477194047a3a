// The time arithmetic lives with the model, which needs it too.
#pragma once

#include "../model/time_math.h"
