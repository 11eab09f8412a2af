// The review measures contrast as the cover's `ajustar` does: one measure, in
// lienzo/contraste.h.
#pragma once

#include "lienzo/contraste.h"
