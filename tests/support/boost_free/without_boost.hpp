#pragma once
// The same header without the Boost include: the Boost-free check accepts it.
#include "app/shared_ui_state.hpp"
