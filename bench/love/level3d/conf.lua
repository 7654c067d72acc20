-- LÖVE 11 twin of the 3D level benchmark: a 640 x 480 window without vsync; no sound, physics or joysticks.
function love.conf(t)
  t.window.title = "Level3D"
  t.window.width = 640
  t.window.height = 480
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
end
