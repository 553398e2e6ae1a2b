#include "patchcard/card_reader.h"
