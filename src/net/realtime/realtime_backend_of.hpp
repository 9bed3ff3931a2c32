#pragma once
// What the realtime channel needs of the backend client, taken from the one SupabaseClient.
#include <memory>

#include "net/realtime/realtime_inputs.hpp"
#include "net/supabase/supabase_client.hpp"

namespace vestrel {

RealtimeBackend realtime_backend_of(std::shared_ptr<SupabaseClient> client);

}  // namespace vestrel
