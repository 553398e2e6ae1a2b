#include "patchcard/card_writer.h"
