# SPDX-License-Identifier: MIT
# Read by CTest after the GoogleTest suites' tests are listed: the tests that hold the program to
# the clock run alone. Each measures how soon frames come, and its limits are the program's, not
# the machine's: a package build runs as many tests at once as the machine has processors
# (DEB_BUILD_OPTIONS' parallel=N counts them, not the processors it may use), and fifteen at once
# on two cores made the 33 ms timer's median gap 34.5 ms.
foreach(test IN ITEMS ProgramTest.IdleFramesComeEvery33Milliseconds StormTest.SurvivesThousandsOfRandomEventsAndStillWorks
                      KeyboardFrameTest.EveryKeyButEscapeAsksForAFrame)
  set_tests_properties("${test}" PROPERTIES RUN_SERIAL TRUE)
endforeach()
