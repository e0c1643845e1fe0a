# The ribbon test program carries its PNG strips, menu and strings as resources.
target_sources(compat_ribbon_RibbonTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/RibbonTests.rc)
