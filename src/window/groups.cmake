# The parameter groups: their controls and a row per button (its request and how its reply is shown).
target_sources(tqm8lk_window PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/parameter_groups.h
    ${CMAKE_CURRENT_LIST_DIR}/parameter_groups.cpp
    ${CMAKE_CURRENT_LIST_DIR}/group_tables.h
    ${CMAKE_CURRENT_LIST_DIR}/group_controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/group_buttons.cpp
    ${CMAKE_CURRENT_LIST_DIR}/group_values.h
    ${CMAKE_CURRENT_LIST_DIR}/group_values.cpp
    # The record each write of a setting leaves.
    ${CMAKE_CURRENT_LIST_DIR}/setting_write_record.h
    ${CMAKE_CURRENT_LIST_DIR}/setting_write_record.cpp
)
