# The parameter groups: their controls, a row per button and a row per decoding rule.
target_sources(tqm8lk_config PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/parameter_groups.h
    ${CMAKE_CURRENT_LIST_DIR}/parameter_groups.cpp
)
