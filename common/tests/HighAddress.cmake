# The high-address test program and the test modules allocate above 4 GiB in
# the 64-bit build.
target_link_libraries(common_HighAddressTests PRIVATE mekto_high_address_heap)
add_dependencies(common_HighAddressTests common_TestFormatZip)
