# The background jobs start a probe program of their own (jobs/JobProbe.cpp)
# as the program of an extract-and-run job and as another Mekto process that
# signals the settings event.
add_executable(commands_JobProbe ${CMAKE_CURRENT_SOURCE_DIR}/tests/jobs/JobProbe.cpp)
target_compile_options(commands_JobProbe PRIVATE ${MEKTO_WARNINGS} -municode)
target_link_options(commands_JobProbe PRIVATE -municode)
set_target_properties(commands_JobProbe PROPERTIES OUTPUT_NAME JobProbe)
if(TARGET commands_BackgroundJobsTests)
    add_dependencies(commands_BackgroundJobsTests commands_JobProbe)
    target_include_directories(commands_BackgroundJobsTests PRIVATE ${CMAKE_SOURCE_DIR}/platform/tests)
    target_link_libraries(commands_BackgroundJobsTests PRIVATE resources)
endif()
