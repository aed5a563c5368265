# The pool benchmark takes worlds apart through the dynamics and the collision bridge.
target_link_libraries(${name} PRIVATE physics_collision physics_dynamics)
