#pragma once
// A window-facing header that brings Boost in: the Boost-free check must refuse it.
#include <boost/asio/awaitable.hpp>

#include "app/shared_ui_state.hpp"
