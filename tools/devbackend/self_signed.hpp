#pragma once
// A throw-away TLS identity made at test time: a P-256 key and a self-signed certificate for
// 127.0.0.1 and localhost, valid for one day. No trusted store knows it.
#include <string>

#include "devbackend/http_server.hpp"

namespace vestrel::devbackend {

TlsIdentity make_self_signed_identity();

}  // namespace vestrel::devbackend
