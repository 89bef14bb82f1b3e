#pragma once
// The clipboard of a Wayland compositor that has the wlroots data-control protocol
// (zwlr_data_control_manager_v1): we own the selection and hand its text to whoever asks.
//
// Threads: one thread of its own holds the compositor connection and serves the requests for
// the text; set_text may be called from any thread and waits for that thread.

#include <string>

namespace waylandclip {

// Makes text (UTF-8) the selection of the default seat. False when there is no compositor,
// it lacks the protocol (said once on stderr), or it did not answer.
bool set_text(const std::string& utf8);

} // namespace waylandclip
