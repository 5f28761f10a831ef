// ovrel's command-line state: one field per option letter.
#pragma once

struct Options {
    int convert_text = 0;       // -a
    int to_stdout = 0;          // -c, -p
    int freshen = 0;            // -f
    int update = 0;             // -u (and -f)
    int junk_paths = 0;         // -j
    int list_level = 0;         // -l +1, -v +2
    int keep_existing = 0;      // -n
    int replace_existing = 0;   // -o
    int no_prompt = 0;          // -o
    int quiet = 0;              // -q +1, -p +99
    int allow_spaces = 0;       // -s
    int test = 0;               // -t
    int comment_only = 0;       // -z
    int keep_case = 0;          // -U
    int keep_vms_versions = 0;  // -V
};

extern Options options;
extern bool select_all;
extern char** filespecs;  // null-terminated; {"*", nullptr} when none were given
