# The parameter groups: every button's frame, every decoding rule, the controls.
tqm8lk_add_test(groups_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/groups_world.h
        ${CMAKE_CURRENT_LIST_DIR}/groups_commands_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/groups_decoding_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/groups_controls_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/groups_module_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/status_line_test.cpp
    LIBS tqm8lk_core
)
