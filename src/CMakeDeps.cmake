# The system's folders and the folders below them that each may call.
if(TARGET shell)
  target_link_libraries(shell PUBLIC toolkit)
  if(TARGET store)
    target_link_libraries(shell PUBLIC store)
  endif()
endif()
