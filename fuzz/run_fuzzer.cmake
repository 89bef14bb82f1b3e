# One libFuzzer run: cmake -DFUZZER=<program> -DWORK=<folder> -DSEEDS=<seed corpus>
#   -DSEED=<n> -DRUNS=<inputs> -DSECONDS=<time bound> -P run_fuzzer.cmake
# The run starts from the seed corpus alone: WORK is emptied first, so what an earlier run
# found does not change this one. With a fixed SEED and RUNS the inputs tried are the same on
# every machine; SECONDS only bounds the time, and a run it cuts short has tried the first
# inputs of that same sequence. SEED=0 lets libFuzzer pick a seed (exploring); RUNS=-1 runs
# until SECONDS.
foreach(var FUZZER WORK SEEDS SEED RUNS SECONDS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "run_fuzzer.cmake: ${var} is not set")
    endif()
endforeach()

if(NOT KEEP_WORK)
    file(REMOVE_RECURSE ${WORK}/corpus ${WORK}/artifacts)
endif()
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)

# A fixed seed alone is not enough: libFuzzer also mutates with the values the program
# compared, some of them addresses, so the fixed runs go without address randomisation.
set(launcher "")
if(NOT SEED EQUAL 0)
    find_program(SETARCH setarch)
    if(SETARCH)
        execute_process(COMMAND ${SETARCH} -R true RESULT_VARIABLE no_personality
                        OUTPUT_QUIET ERROR_QUIET)
        if(no_personality EQUAL 0)
            set(launcher ${SETARCH} -R)
        endif()
    endif()
    if(NOT launcher)
        message("address randomisation stays on (no setarch -R here): the run may differ "
                "from one try to the next")
    endif()
endif()

execute_process(
    COMMAND ${launcher} ${FUZZER} -seed=${SEED} -runs=${RUNS} -max_total_time=${SECONDS} -reload=0
            -timeout=20 -rss_limit_mb=3072 -print_final_stats=1
            -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus ${SEEDS}
    RESULT_VARIABLE result
    ERROR_VARIABLE log)
message("${log}")

string(REGEX MATCH "Done ([0-9]+) runs" done "${log}")
if(done AND RUNS GREATER 0 AND CMAKE_MATCH_1 LESS RUNS)
    message("stopped by the time bound (${SECONDS} s) after ${CMAKE_MATCH_1} of ${RUNS} inputs")
endif()
if(NOT result EQUAL 0)
    file(GLOB found ${WORK}/artifacts/*)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the input: ${found}")
endif()
