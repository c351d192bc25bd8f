# The fuzz harnesses, one per outside input of the tool. The libFuzzer targets run them on
# generated inputs; the ordinary test suite runs them on the committed corpora, which keep
# every input that once made one fail.
if(NOT TARGET tqm8lk_fuzz_harnesses)
    add_library(tqm8lk_fuzz_harnesses STATIC
        ${CMAKE_CURRENT_LIST_DIR}/harness/oracle.h
        ${CMAKE_CURRENT_LIST_DIR}/harness/oracle.cpp
        ${CMAKE_CURRENT_LIST_DIR}/harness/report.h
        ${CMAKE_CURRENT_LIST_DIR}/harness/window_on_com1.h
        ${CMAKE_CURRENT_LIST_DIR}/harness/hex_text_harness.h
        ${CMAKE_CURRENT_LIST_DIR}/harness/hex_text_harness.cpp
        ${CMAKE_CURRENT_LIST_DIR}/harness/reply_path_harness.h
        ${CMAKE_CURRENT_LIST_DIR}/harness/reply_path_harness.cpp
        ${CMAKE_CURRENT_LIST_DIR}/harness/command_text_harness.h
        ${CMAKE_CURRENT_LIST_DIR}/harness/command_text_harness.cpp
        ${CMAKE_CURRENT_LIST_DIR}/harness/module_model_harness.h
        ${CMAKE_CURRENT_LIST_DIR}/harness/module_model_harness.cpp
        ${CMAKE_CURRENT_LIST_DIR}/harness/cli_args_harness.h
        ${CMAKE_CURRENT_LIST_DIR}/harness/cli_args_harness.cpp
        ${CMAKE_CURRENT_LIST_DIR}/harness/profile_text_harness.h
        ${CMAKE_CURRENT_LIST_DIR}/harness/profile_text_harness.cpp
        ${CMAKE_CURRENT_LIST_DIR}/harness/record_import_harness.h
        ${CMAKE_CURRENT_LIST_DIR}/harness/record_import_harness.cpp
    )
    target_include_directories(tqm8lk_fuzz_harnesses PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(tqm8lk_fuzz_harnesses
        PUBLIC tqm8lk_testworld tqm8lk_core tqm8lk_cli_commands tqm8lk_records
        PRIVATE tqm8lk_warnings)
endif()
