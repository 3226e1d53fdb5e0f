# The agent-hook object: its state and files, event intake, the agents'
# waits, the fact buffer and the user's operations.
target_sources(kw_agenthooks PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/NativeAgentHookFacts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NativeAgentHookIntake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NativeAgentHookSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NativeAgentHookState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NativeAgentHookWaits.cpp)
set(kw_intake_public_deps kw_store kw_session kw_async kw_json kw_files)
set(kw_intake_private_deps kw_sensing kw_base kw_log kw_text)
target_link_libraries(kw_agenthooks PUBLIC ${kw_intake_public_deps} PRIVATE ${kw_intake_private_deps} ICU::uc)
set_property(TARGET kw_agenthooks APPEND PROPERTY KW_PUBLIC_DEPS ${kw_intake_public_deps})
set_property(TARGET kw_agenthooks APPEND PROPERTY KW_PRIVATE_DEPS ${kw_intake_private_deps})
