# The property tests make large allocations fail on purpose.
target_link_libraries(common_PropertyTests PRIVATE mekto_allocation_failure)
