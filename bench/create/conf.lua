-- The window of the creation benchmark's twin: the runner's room size, no vertical sync, no sound.
function love.conf(t)
  t.window.title = "Create"
  t.window.width = 640
  t.window.height = 480
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.physics = false
  t.modules.joystick = false
end
