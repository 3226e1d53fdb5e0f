# The agent-hook object over real hook folders: files, intake, waits, the
# fact buffer and the user's operations, with the receiver on loopback.
kw_test(kw_agenthooks_intake_tests LABEL features
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/NativeAgentHookFactsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NativeAgentHookIntakeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NativeAgentHookSettingsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NativeAgentHookStateTest.cpp
  DEPS kw_agenthooks kw_store kw_session kw_backend_failure kw_async kw_json kw_files kw_text kw_base kw_files_testing)
