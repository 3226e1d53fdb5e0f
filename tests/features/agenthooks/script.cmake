# The hook texts, the agents' configuration and status, host activation
# over a fake desktop, and the hook script run by node against a loopback
# receiver of the test's own.
kw_test(kw_agenthooks_script_tests LABEL features
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AgentHookInstallationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AgentHookScriptTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AgentHookTextsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NativeAgentAppActivationTest.cpp
  DEPS kw_agenthooks kw_platform_fake kw_async kw_json kw_base kw_text kw_files_testing kw_child_process_testing)
target_compile_definitions(kw_agenthooks_script_tests PRIVATE
  KW_AGENT_HOOK_RESOURCES="${PROJECT_SOURCE_DIR}/resources"
  KW_AGENT_HOOK_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
