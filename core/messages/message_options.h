// The run-time options that the message services read: NATLANG and MSGFILE. They live in the
// options control block _ZAROPTCB, which the option processing fills; the message services
// read them only through these accessors.
#pragma once

// The national-language code, three letters ("ENU" when no option set it).
const char* zar2_msg_option_natlang();
// The MSGFILE name, or NULL when the messages go to standard error.
const char* zar2_msg_option_msgfile();
// Sets both (NULL natlang: "ENU"; NULL msgfile: standard error), as the option processing
// does; the tests use it to run the services under other options.
void zar2_msg_set_options(const char* natlang, const char* msgfile);
