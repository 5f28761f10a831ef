// ovrel -l and -v: the member tables.
#pragma once

int list_members();
