# Tests of the service-library wrappers load the recording stand-ins.
if(TARGET app_MediatorWindowTests)
    add_dependencies(app_MediatorWindowTests recording_VyUpdate)
endif()
