#pragma once
// The self-update as the worker runs it: the manual and automatic check, the download with its
// verification, and starting the verified installer. Outcomes go to SharedUiState::update (and the
// installer's path to the Worker); the worker loop repaints after the command or tick.
#include <boost/asio/awaitable.hpp>

#include "app/worker.hpp"
#include "net/update/update_config.hpp"

namespace vestrel {

// Manual: Checking first, then UpToDate, Available or Failed. Automatic: only Available changes
// the status (and starts the download at once while automatic updates are on).
asio::awaitable<void> check_for_update(Worker& worker, bool manual, UpdateConfig config);

// Acts only while the status is Available: Downloading, then ReadyToInstall or Failed.
asio::awaitable<void> download_and_verify_update(Worker& worker, UpdateConfig config);

// Downloads first when nothing is downloaded yet, checks the file's digest again and starts it
// with "/S" "/UPDATE"; a started installer asks the window to end the program.
asio::awaitable<void> install_update(Worker& worker, UpdateConfig config);

// The flows as the program runs them, with builtin_update_config().
asio::awaitable<void> check_for_update_builtin(Worker& worker, bool manual);
asio::awaitable<void> install_update_builtin(Worker& worker);

// Points the flows' update check and installation at `config`.
void use_update_config(WorkerFlows& flows, UpdateConfig config);

}  // namespace vestrel
