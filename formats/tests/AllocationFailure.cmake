# Test programs that make large allocations fail on purpose.
target_link_libraries(formats_KervDecoderTests PRIVATE mekto_allocation_failure)
