#include "patchcard/switch_text.h"
