// Boost.Asio and Boost.Beast are built in separate-compilation mode: their non-template parts are
// compiled here once instead of in every file that includes them.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
