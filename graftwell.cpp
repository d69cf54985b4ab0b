#include "graftwell.h"
