// The native side of scripts/bench.mjs for the programs: runs a command as
// a shell starts it, ROUNDS times, and prints the best wall time of one run
// (from its start to its exit) in nanoseconds. Started from here rather than
// from Node, whose large process makes every start of another one slower.
//   time_runs ROUNDS PROGRAM [ARGUMENT...]
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: time_runs ROUNDS PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    int rounds = atoi(argv[1]);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", 1, 0);
    long long best = -1;
    for (int r = 0; r < rounds; r++) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid;
        if (posix_spawn(&pid, argv[2], &quiet, nullptr, argv + 2, environ) != 0) {
            perror("time_runs");
            return 1;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "time_runs: %s did not end with status 0\n", argv[2]);
            return 1;
        }
        long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        if (best < 0 || ns < best) best = ns;
    }
    printf("%lld\n", best);
    return 0;
}
