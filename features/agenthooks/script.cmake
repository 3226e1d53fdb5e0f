# The hook texts and event time, the agents' configuration and install
# status, and bringing an agent's host application forward.
target_sources(kw_agenthooks PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AgentHookInstallation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AgentHookTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NativeAgentAppActivation.cpp)
target_link_libraries(kw_agenthooks PUBLIC kw_json PRIVATE kw_base kw_text kw_platform ICU::uc)
set_property(TARGET kw_agenthooks APPEND PROPERTY KW_PUBLIC_DEPS kw_json)
set_property(TARGET kw_agenthooks APPEND PROPERTY KW_PRIVATE_DEPS kw_base kw_text kw_platform)
