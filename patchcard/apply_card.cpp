#include "patchcard/apply_card.h"
