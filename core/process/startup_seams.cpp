// Start-up's view of the platform and of the services that come later. Until a service exists,
// its seam answers as a run without that service would.
#include "core/process/startup_seams.h"

void zar2_append_options_text(const char*) {}
void zar2_process_options() {}
void zar2_open_message_output() {}
void zar2_issue_ctval(int ctval_index) { zar2_write_token_message(zar2_ctval(ctval_index)); }
void zar2_report_level_at_start() {}
void zar2_report_newer_module(const char*, uint32_t) {}
void zar2_attach_debugger() {}
bool zar2_bind_converters() { return true; }
bool zar2_load_user_exit_module() { return true; }
