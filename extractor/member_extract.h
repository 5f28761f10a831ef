// One member: may it be handled at all, and its extraction or test.
#pragma once

// On the member's central header while a batch is gathered: 0 when it can be
// extracted (its MemberInfo is then complete), 1 when it is skipped (the
// reason has been printed).
int check_member();

// After the local header and the name are settled: 0 extracted or tested
// without fault; 1 a fault the pass goes on after (bad CRC, unknown local
// method, write error answered "y"); 50 the output cannot be created, or the
// user chose to stop after a write error (write_error_state is then 2).
int extract_one_member();
