#pragma once
// This computer's identity as systemd and D-Bus record it.
#include <string>

namespace vestrel {

// The text of /etc/machine-id (else /var/lib/dbus/machine-id) without surrounding white space;
// empty when neither can be read.
std::string machine_id();

}  // namespace vestrel
