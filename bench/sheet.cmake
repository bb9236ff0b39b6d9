# The spreadsheet and chart benchmark; run by hand, never by ctest.
add_executable(bench_sheet ${CMAKE_CURRENT_LIST_DIR}/sheet_bench.cpp)
target_link_libraries(bench_sheet PRIVATE vdx_templates vdx_chartview vdx_sheet vdx_system Qt6::Widgets)
