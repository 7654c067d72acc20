-- LÖVE 11 twin of the letterboxed sprite-drawing benchmark: a 1280 x 720 window without vsync; nothing else
-- is loaded.
function love.conf(t)
  t.window.width = 1280
  t.window.height = 720
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
end
