#pragma once

// Pieces of the matrix view tests: the routing unit double and the toolkit test support.

#include "gui/GuiTestSupport.h"
#include "matrix/RoutingUnit.h"
