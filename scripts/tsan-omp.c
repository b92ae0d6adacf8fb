/* Preloaded by scripts/tsan into the test program. GCC's OpenMP runtime is not built for the thread
 * checker: it starts a team's threads and waits for them at the team's end with futexes the
 * checker cannot see, so whatever the team reads of the caller's data, and the caller reads of the
 * team's, shows as a race. This wraps the team start so that the checker sees both hand-overs:
 * the caller's writes before the team come before each member's work, and each member's work
 * comes before what the caller does after the team. Races between the members are still seen. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>

/* Weak, so that a program without the checker's runtime (the shell tools on the way) loads this. */
extern void __tsan_acquire(void* addr) __attribute__((weak));
extern void __tsan_release(void* addr) __attribute__((weak));

typedef void (*TeamFn)(void*);
typedef void (*ParallelFn)(TeamFn, void*, unsigned, unsigned);

static ParallelFn realParallel;

__attribute__((constructor)) static void findRuntime(void)
{
    realParallel = (ParallelFn)dlvsym(RTLD_NEXT, "GOMP_parallel", "GOMP_4.0");
}

/* Two addresses: a member that finishes before another starts must not seem to come before it. */
struct Team
{
    TeamFn fn;
    void* data;
    char start;
    char end;
};

static void member(void* p)
{
    struct Team* team = (struct Team*)p;
    if (__tsan_acquire) {
        __tsan_acquire(&team->start);
    }
    team->fn(team->data);
    if (__tsan_release) {
        __tsan_release(&team->end);
    }
}

void GOMP_parallel(TeamFn fn, void* data, unsigned threads, unsigned flags)
{
    struct Team team = {fn, data, 0, 0};
    if (__tsan_release) {
        __tsan_release(&team.start);
    }
    realParallel(member, &team, threads, flags);
    if (__tsan_acquire) {
        __tsan_acquire(&team.end);
    }
}
